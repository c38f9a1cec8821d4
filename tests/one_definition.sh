#!/bin/sh
# one_definition.sh LIBRARY: fails when two objects of the static engine
# library define the same function. The linker takes the first object it
# meets and never reports the second, so a leftover stand-in of a function
# that now exists would silently replace the real one.
set -u
lib=$1
dups=$(nm -A --defined-only "$lib" 2>/dev/null |
    awk '$(NF-1) == "T" { split($1, part, ":"); print $NF, part[2] }' |
    sort -u | awk '{ n[$1]++; where[$1] = where[$1] " " $2 } END { for (s in n) if (n[s] > 1) print s ":" where[s] }')
if [ -n "$dups" ]; then
    echo "functions defined in more than one object of $lib:"
    echo "$dups" | c++filt
    exit 1
fi
echo "every function of $lib has one definition"
