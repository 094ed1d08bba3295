// The picture of an explained person-day.
#include "tools/Explain.h"

std::string Explain_Svg(const ExplainDay&) { return "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"; }
std::string Explain_Html(const ExplainDay& x) { return "<html><body><pre>" + Explain_Text(x) + "</pre></body></html>"; }
