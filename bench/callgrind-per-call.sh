#!/bin/sh
# Instructions of one call of a benchmark, by callgrind: two runs of different lengths, so the
# warm-up (mask compiling, locale loading, binding) cancels out of the difference. The count is
# everything the process did, divided by the calls of the function the benchmark calls: the
# registered method for a compiled benchmark, host::LoadedPlugin::Call for an interpreted one,
# the library call for a peer. FUNCTION is the start of its name, where * stands for any text.
# usage: bench/callgrind-per-call.sh BENCH_BINARY [BENCHMARK_NAME [FUNCTION]] [--breakdown]
#        (default Format/plugin; --breakdown adds each function's own instructions per call)
set -eu
breakdown=0
for a in "$@"; do [ "$a" = --breakdown ] && breakdown=1; done
args=$(for a in "$@"; do [ "$a" = --breakdown ] || printf '%s\n' "$a"; done)
bin=$(printf '%s\n' "$args" | sed -n 1p)
name=$(printf '%s\n' "$args" | sed -n 2p)
function=$(printf '%s\n' "$args" | sed -n 3p)
[ -n "$bin" ] || { echo "usage: $0 BENCH_BINARY [BENCHMARK_NAME [FUNCTION]] [--breakdown]" >&2; exit 2; }
name=${name:-Format/plugin}
if [ -z "$function" ]; then
  case $name in
    *-ffi | FormatBalance/*) function='host::LoadedPlugin::Call(REALobjectStruct*' ;;
    Format/plugin | Format/plugin/*) function='Format(REALobjectStruct*, double)' ;;
    Format2/plugin) function='Format2(REALobjectStruct*, double, REALstringStruct*, REALstringStruct*)' ;;
    DayName/plugin | DayName/plugin-defaults) function='GetDayName(REALobjectStruct*, int)' ;;
    Format/icu | Format/icu/*) function='unum_formatDouble' ;;
    Format/icu-unumf) function='unumf_formatDouble' ;;
    Format/strfmon) function='strfmon_l' ;;
    DayName/icu | DayName/icu-alloc) function='udat_getSymbols' ;;
    DayName/icu-cxx) function='icu_*::DateFormatSymbols::getWeekdays(int&, *' ;;
    DayName/glibc) function='nl_langinfo_l' ;;
    *) echo "$0: name the function one call of $name makes" >&2; exit 2 ;;
  esac
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for run in 0.02 0.1; do
  valgrind --tool=callgrind --callgrind-out-file="$tmp/$run" "$bin" \
    --benchmark_filter="^$name\$" --benchmark_min_time="$run" >/dev/null 2>&1
done
python3 - "$tmp/0.02" "$tmp/0.1" "$name" "$function" "$breakdown" <<'EOF'
import fnmatch
import sys


def read(path, function):
    """Total instructions, calls of the function, and each function's own instructions."""
    names, own, calls = {}, {}, 0
    total, fn, cfn, after_calls = 0, None, None, False

    def name_of(field):  # "(12) name" defines id 12, "(12)" uses it
        if field.startswith("("):
            key, _, rest = field.partition(")")
            if rest.strip():
                names[key] = rest.strip()
            return names.get(key, field)
        return field

    for line in open(path, errors="replace"):
        if line.startswith("fn="):
            fn = name_of(line[3:].strip())
        elif line.startswith("cfn="):
            cfn = name_of(line[4:].strip())
        elif line.startswith("calls="):
            if cfn and fnmatch.fnmatchcase(cfn, function + "*"):
                calls += int(line[6:].split()[0])
            after_calls = True
        elif line.startswith(("summary:", "totals:")):
            total = int(line.split()[1])
        elif line[:1].isdigit() or line[:1] in "+-*":
            if after_calls:  # the cost of a call, counted in the callee
                after_calls = False
            elif fn is not None:
                parts = line.split()
                if len(parts) > 1:
                    own[fn] = own.get(fn, 0) + int(parts[1])
    return total, calls, own


short_path, long_path, name, function, breakdown = sys.argv[1:]
t1, c1, own1 = read(short_path, function)
t2, c2, own2 = read(long_path, function)
if c2 <= c1:
    sys.exit(f"callgrind-per-call: no calls of {function} counted in {name}")
n = c2 - c1
print(f"{name}: {(t2 - t1) // n} instructions per call ({c1} and {c2} calls of {function})")
if breakdown == "1":
    rows = sorted(((own2.get(f, 0) - own1.get(f, 0)) / n, f) for f in set(own1) | set(own2))
    for cost, f in reversed(rows):
        if cost >= 1:
            print(f"  {cost:8.1f}  {f}")
EOF
