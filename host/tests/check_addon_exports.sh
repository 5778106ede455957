#!/usr/bin/env bash
# Lists the dynamic symbols each add-on defines (the export table of a Windows DLL) and fails when any is more than the contract:
# protregister, setcallback (GetAllADOErrors in tavikexcelimex; testaddon_currentapp in the
# test add-on) and the linker's own markers. Weak copies of Qt's and the standard library's
# inline functions are not the add-on's own; unoptimised builds emit them with the visibility
# their headers give them.
set -euo pipefail
folder=$1
shift
libs=("$@")
for f in "$folder"/*.so "$folder"/*.dll; do
    [ -e "$f" ] && libs+=("$f")
done
[ ${#libs[@]} -gt 0 ] || { echo "no add-on found"; exit 1; }
status=0
for lib in "${libs[@]}"; do
    case $lib in
    *.dll) # a Windows DLL: the names of its export table
        names=$(x86_64-w64-mingw32-objdump -p "$lib" |
            sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | c++filt) ;;
    *) names=$(nm -D --defined-only -C "$lib" | awk '{ $1 = ""; $2 = ""; print substr($0, 3) }') ;;
    esac
    extra=$(printf '%s\n' "$names" |
        grep -v -E '^(protregister|setcallback|GetAllADOErrors|testaddon_currentapp|_init|_fini|_edata|_end|__bss_start)$' |
        grep -v -E '^((typeinfo( name)? for |vtable for |guard variable for )?(Q[A-Za-z0-9_]*|std|__gnu_cxx)(::|<| |$))' |
        grep -v '^$' || true)
    exports=$(printf '%s\n' "$names" | grep -c -E '^(protregister|setcallback)$' || true)
    if [ "$exports" != 2 ]; then
        echo "$lib: protregister/setcallback missing"
        status=1
    fi
    if [ -n "$extra" ]; then
        echo "$lib exports more than the contract:"
        echo "$extra" | head -20
        status=1
    fi
done
[ $status -eq 0 ] && echo "checked ${#libs[@]} add-on libraries: only the contract functions are exported"
exit $status
