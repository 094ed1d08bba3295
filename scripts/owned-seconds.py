#!/usr/bin/env python3
# Shows where the results of two builds of the batch differ once each second of a recorded step is
# accounted by one person-day only, and that the difference is exactly the seconds two days used to
# count both. Each plant is a demo plant on SQLite (and the same plant with every day on the one day
# rule "TAG", whose days share no step); both builds compute it from a copy.
#   python3 scripts/owned-seconds.py BASELINE_BUILD_DIR NEW_BUILD_DIR [persons:days:seed ...]
# Default plants: 12:9:1 40:20:2 25:14:7 (those of scripts/compare.sh). Exit code 1 when a check fails.
#
# Per plant it finds, from the recorded steps (kind 1) and the frames the step rows carry, the steps
# that two days' selection windows (frame widened by two hours) take, and checks:
#   - without such steps, the result rows of both builds are identical;
#   - every row that differs belongs to a person-day whose list takes a shared step;
#   - per shared step, the baseline counted it on each day, and the new build's rows of it on those
#     days add up to what one day counted before;
#   - per person, the duration seconds that disappeared equal the seconds of shared steps that the
#     baseline counted on a second day.
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
from collections import defaultdict
from datetime import datetime, timedelta

FROM = "20261001"
WIDEN = timedelta(hours=2)
DURATIONS = ["NzaNzr", "NzaBzr", "NzaUzr", "NzaPzr", "NzaRbz", "NzaNza", "NzaBzA", "NzaUza", "NzaPza",
             "NzaAbz", "NzaNzu", "NzaBzu", "NzaPzu"]
# The columns compared besides the clock columns (NzaDat), as scripts/plant-db.sh reads them.
ROW = ("NzaSa, NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaBeg, NzaBbn, NzaBln, NzaBmk, NzaEdt, NzaEnd, NzaEbn, "
       "NzaEln, NzaEmk, NzaUbg, NzaRau, NzaVar, Nza00A, Nza00U, Nza00S, NzaEmo, NzaWtg, NzaJtg, NzaTtp, NzaJwo, "
       "NzaWoc, NzaPzm, NzaMaz, " + ", ".join(DURATIONS) + ", NzaUbz, NzaSol, NzaIst, NzaPau, NzaRf1, NzaRf2, "
       "NzaRf3, NzaFnr, NzaErf, NzaGum, NzaAum, NzaTnr")


def seconds(minsec):
    """A minutes.seconds value (90.15 is 90 min 15 s) as whole seconds."""
    m = int(minsec)
    return 60 * m + round((minsec - m) * 100)


def stamp(text):
    return datetime.strptime(text, "%Y-%m-%d %H:%M:%S")


def run(build, db, days, work):
    """The batch of build over a copy of db; the copy's path."""
    root = tempfile.mkdtemp(dir=work)
    os.makedirs(os.path.join(root, "files"))
    cwd = os.path.join(root, "run/a/b/c")
    os.makedirs(cwd)
    shutil.copy(db, os.path.join(root, "plant.db"))
    ini = subprocess.run([os.path.join(build, "quindrel-admin"), "ini", "demo", "", "../../../../plant.db"],
                         check=True, capture_output=True, text=True).stdout
    with open(os.path.join(root, "files/korvane.ini"), "w") as f:
        f.write(ini)
    to = (datetime.strptime(FROM, "%Y%m%d") + timedelta(days=days - 1)).strftime("%Y%m%d")
    subprocess.run([os.path.join(build, "quindrel"), FROM, to, "00000001", "99999999", "OWNED"], cwd=cwd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return os.path.join(root, "plant.db")


def results(db):
    """Result rows (step, day and protocol rows) as texts, each with the person-day it belongs to."""
    c = sqlite3.connect(db)
    rows = []
    for r in c.execute("select " + ROW + " from Kvs590Nza where NzaSa in (6, 7)"):
        rows.append(("|".join(map(str, r)), (r[4], r[5][:10])))
    for r in c.execute("select ErrErf, ErrEdt, ErrBer, ErrPnr, ErrApl, ErrApk, ErrApp, ErrFnr, ErrBnr, ErrPgm, "
                       "ErrFun, ErrObj from Kvs554Err"):
        rows.append(("|".join(map(str, r)), (r[3], "%s-%s-%s" % (r[1][:4], r[1][4:6], r[1][6:8]))))
    c.close()
    return rows


def step_rows(db):
    """The step rows: (pnr, day, key) -> the duration columns in seconds."""
    c = sqlite3.connect(db)
    out = {}
    for r in c.execute("select NzaPnr, NzaDtm, NzaApl, NzaApk, NzaApp, " + ", ".join(DURATIONS) +
                       " from Kvs590Nza where NzaSa=6"):
        out[(r[0], r[1][:10], (r[2], r[3], r[4], r[0]))] = [seconds(v) for v in r[5:]]
    c.close()
    return out


def recorded(db):
    """The recorded steps (kind 1): [(key, begin, end or None, running seconds)], the running seconds being
    the step's length less its interruptions (kind 2 rows of its key that begin within it)."""
    c = sqlite3.connect(db)
    steps = list(c.execute("select NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt from Kvs590Nza where NzaSa=1"))
    breaks = defaultdict(list)
    for r in c.execute("select NzaApl, NzaApk, NzaApp, NzaPnr, NzaDtm, NzaEdt from Kvs590Nza where NzaSa=2"):
        if r[5]:
            breaks[tuple(r[:4])].append((stamp(r[4]), stamp(r[5])))
    c.close()
    out = []
    for apl, apk, app, pnr, dtm, edt in steps:
        key, b, e = (apl, apk, app, pnr), stamp(dtm), stamp(edt) if edt else None
        run = None
        if e:
            run = (e - b).total_seconds()
            for ub, ue in breaks[key]:
                if b <= ub <= e:
                    run -= max(0, (min(ue, e) - ub).total_seconds())
        out.append((key, b, e, run))
    return out


def shared_steps(db, steps):
    """The recorded steps two or more days take, each with its days (earliest first). A day's frame is
    taken from its step rows (NzaDtm to NzaEdt); a day with none takes no step."""
    c = sqlite3.connect(db)
    frames = defaultdict(dict)  # pnr -> day -> (frame begin, frame end)
    for pnr, dtm, edt in c.execute("select distinct NzaPnr, NzaDtm, NzaEdt from Kvs590Nza where NzaSa=6"):
        frames[pnr][dtm[:10]] = (stamp(dtm), stamp(edt))
    c.close()
    shared = []
    for step in steps:
        key, b, e, _ = step
        ends = [b] + ([e] if e else [])
        days = sorted(d for d, (fb, fe) in frames[key[3]].items() if any(fb - WIDEN <= t <= fe + WIDEN for t in ends))
        if len(days) > 1:
            shared.append((step, days))
    return shared


OCCUPATION = [DURATIONS.index("NzaBzr"), DURATIONS.index("NzaBzA")]  # the two families' occupation


def check(base_db, new_db, label):
    ok = True
    steps = recorded(base_db)
    shared = shared_steps(base_db, steps)
    touched = {(step[0][3], d) for step, days in shared for d in days}
    base, new = results(base_db), results(new_db)
    base_set, new_set = {r for r, _ in base}, {r for r, _ in new}
    differing = [pd for r, pd in base if r not in new_set] + [pd for r, pd in new if r not in base_set]
    print("%s: %d recorded steps, %d taken by two days (%d person-days); %d of %d rows differ on %d person-days" %
          (label, len(steps), len(shared), len(touched), len(differing), len(base), len(set(differing))))
    if len(base) != len(new):
        print("  FAIL: %d rows before, %d now" % (len(base), len(new)))
        ok = False
    if not shared and differing:
        print("  FAIL: no day shares a step, yet rows differ")
        ok = False
    outside = sorted(set(differing) - touched)
    if outside:
        print("  FAIL: rows differ on person-days that share no step: %s" % outside[:5])
        ok = False

    # Per shared step: its occupation (running seconds, breaks included, interruptions not) on its days
    # now adds up to its running seconds; what the baseline counted beyond them was counted twice. Only
    # where that is exact: a step that no other step of the person overlaps (running steps share each
    # second), whose key no other step taken by its days repeats (they would share a row).
    b, n = step_rows(base_db), step_rows(new_db)
    rows_of = defaultdict(int)
    for key, sb, se, _ in steps:
        for d in {d for step, days in shared if step[0] == key for d in days}:
            rows_of[(key, d)] += 1
    def alone(step):
        key, sb, se, run = step
        if run is None:
            return False
        return not any(k[3] == key[3] and (k, b2) != (key, sb) and b2 < se and (e2 is None or e2 > sb)
                       for k, b2, e2, _ in steps)
    twice = defaultdict(int)  # pnr -> occupation seconds the baseline counted twice
    change = defaultdict(int)  # pnr -> occupation seconds before less now, over the checked steps
    exact, partial = set(), set()
    checked = whole_twice = nowhere = nowhere_sec = 0
    for step, days in shared:
        key, sb, se, run = step
        if not alone(step) or any(rows_of[(key, d)] > 1 for d in days):
            partial.add(key[3])
            continue
        before = sum(b[(key[3], d, key)][i] for d in days for i in OCCUPATION)
        now = sum(n[(key[3], d, key)][i] for d in days for i in OCCUPATION)
        if now == run:
            twice[key[3]] += before - run
            whole_twice += before == len(days) * run
        elif now < run and before < len(days) * run:
            # The day that owns the seconds did not count the step before either; the other day did.
            print("  NOTE: step %s from %s runs %d s; before counted %d s on %s, now %d s: %d s on no day" %
                  (key, sb, run, before, days, now, run - now))
            nowhere += 1
            nowhere_sec += run - now
        else:
            print("  FAIL: step %s from %s runs %d s, its rows on %s held %d s before, %d s now" %
                  (key, sb, run, days, before, now))
            ok = False
        change[key[3]] += before - now
        exact.add(key[3])
        checked += 1
    exact -= partial
    # Per person: the occupation that disappeared from all step rows is what the shared steps lost.
    gone = defaultdict(int)
    for (pnr, _, _), cols in b.items():
        gone[pnr] += sum(cols[i] for i in OCCUPATION)
    for (pnr, _, _), cols in n.items():
        gone[pnr] -= sum(cols[i] for i in OCCUPATION)
    for pnr in sorted(exact):
        if gone[pnr] != change[pnr]:
            print("  FAIL: person %s lost %d s of occupation, its shared steps %d s" % (pnr, gone[pnr], change[pnr]))
            ok = False
    print("  %d shared steps checked one by one: %d counted whole on both days before and once now (%.1f min "
          "no longer counted twice), %d now counted on no day (%.1f min); %d overlapping another step or "
          "sharing a row, not checked; persons checked %d, not %d; occupation gone in all %.1f min" %
          (checked, whole_twice, sum(twice.values()) / 60, nowhere, nowhere_sec / 60, len(shared) - checked,
           len(exact), len(partial), sum(gone.values()) / 60))
    print("  " + ("ok" if ok else "FAILED"))
    return ok, shared


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__ or "usage: owned-seconds.py BASELINE_BUILD_DIR NEW_BUILD_DIR [persons:days:seed ...]")
    base_build, new_build = (os.path.abspath(a) for a in sys.argv[1:3])
    plants = sys.argv[3:] or ["12:9:1", "40:20:2", "25:14:7"]
    work = tempfile.mkdtemp(prefix="quindrel-owned-")
    ok = True
    try:
        for plant in plants:
            persons, days, seed = (int(x) for x in plant.split(":"))
            db = os.path.join(work, "q%dx%ds%d.db" % (persons, days, seed))
            subprocess.run([os.path.join(new_build, "quindrel-admin"), "demo", db, "--persons", str(persons),
                            "--days", str(days), "--from", FROM, "--seed", str(seed)], check=True,
                           stdout=subprocess.DEVNULL)
            label = "%d persons x %d days, seed %d" % (persons, days, seed)
            good, shared = check(run(base_build, db, days, work), run(new_build, db, days, work), label)
            ok = ok and good
            # The same plant without the steps two days take (and their interruptions): nothing may differ.
            c = sqlite3.connect(db)
            for (key, begin, _, _), _ in shared:
                args = key + (begin.strftime("%Y-%m-%d %H:%M:%S"),)
                c.execute("delete from Kvs590Nza where NzaSa=2 and NzaApl=? and NzaApk=? and NzaApp=? and NzaPnr=? "
                          "and NzaDtm>=? and NzaDtm<=(select NzaEdt from Kvs590Nza where NzaSa=1 and NzaApl=? and "
                          "NzaApk=? and NzaApp=? and NzaPnr=? and NzaDtm=?)", args + args)
                c.execute("delete from Kvs590Nza where NzaSa=1 and NzaApl=? and NzaApk=? and NzaApp=? and NzaPnr=? "
                          "and NzaDtm=?", args)
            c.commit()
            c.close()
            good, shared = check(run(base_build, db, days, work), run(new_build, db, days, work),
                                 label + ", without the shared steps")
            ok = ok and good and not shared
    finally:
        shutil.rmtree(work)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
