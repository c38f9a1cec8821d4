#!/bin/sh
# run_case.sh BATCH CASE WORKDIR [LINE...]: computes a copy of CASE in WORKDIR,
# with the control lines LINE added when given, and fails when
# ThreadSanitizer reports anything or the run does not end normally.
set -u
batch=$1 case=$2 work=$3
shift 3
rm -rf "$work" && mkdir -p "$work" && cp -r "$case"/. "$work"/ || exit 2
cd "$work" || exit 2
for line in "$@"; do printf '%s\n' "$line" >>control || exit 2; done
"$batch" >batch.out 2>tsan.out
code=$?
cat batch.out
if grep -q 'ThreadSanitizer' tsan.out; then
    cat tsan.out
    echo "ThreadSanitizer reported a race (see above)"
    exit 1
fi
# The cases run a few outer iterations only, to race the threads: the end
# gate may weigh such an unconverged flow and end with 2 after computing it
# to its end, which is a run that ended normally here.
if [ "$code" -eq 2 ] && grep -q '^End check after letter W' zidido; then
    code=0
fi
if [ "$code" -ne 0 ]; then
    cat tsan.out
    echo "the batch run ended with exit code $code"
    exit 1
fi
grep -q 'Iter:' zidido || { tail -20 zidido; echo "no water-flow iteration was logged"; exit 1; }
echo "no race reported"
