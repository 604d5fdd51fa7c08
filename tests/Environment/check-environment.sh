#!/bin/sh
# Lists every test of the build as ctest runs it and fails on each one whose environment lacks one of the desktop's
# folders (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME, XDG_RUNTIME_DIR) or puts it outside
# <folder>.
# Usage: check-environment.sh <ctest> <build folder> <folder>
set -u
ctest=$1 build=$2 folder=$3

cd "$build" || exit 1
listing=$("$ctest" -N -V) || { echo "ctest could not list the tests" >&2; exit 1; }
printf '%s\n' "$listing" | awk -v folder="$folder/" '
    BEGIN { split("XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR", names, " ") }
    # "<number>:  <variable>=<value>": a variable of the environment of test <number>.
    /^[0-9]+:  [A-Za-z_][A-Za-z0-9_]*=/ {
        number = substr($0, 1, index($0, ":") - 1)
        entry = substr($0, index($0, ":") + 3)
        variable = substr(entry, 1, index(entry, "=") - 1)
        value[number, variable] = substr(entry, index(entry, "=") + 1)
    }
    # "  Test  #<number>: <name>" ends the test.
    /^ *Test +#[0-9]+: / {
        line = $0
        sub(/^ *Test +#/, "", line)
        number = substr(line, 1, index(line, ":") - 1)
        name = substr(line, index(line, ":") + 2)
        tests++
        for (i = 1; i <= 5; i++) {
            if (!((number, names[i]) in value))
                problem = "no " names[i]
            else if (index(value[number, names[i]], folder) != 1)
                problem = names[i] "=" value[number, names[i]]
            else
                continue
            print name ": " problem
            faults++
        }
    }
    END {
        if (tests == 0) {
            print "no tests listed"
            exit 1
        }
        print tests " tests, " faults + 0 " missing or misplaced folders"
        exit faults > 0
    }'
