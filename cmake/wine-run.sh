#!/bin/sh
# Runs a Windows program under Wine, quietly, without the .NET and HTML
# engines, in a prefix that belongs to one build tree:
#
#   wine-run.sh --prefix DIR program.exe [args...]   run a program
#   wine-run.sh --prefix DIR --init                  only create the prefix
#
# The first use creates the prefix. Creation is serialised with a lock so
# that tests started in parallel do not all try to build it at once.
set -eu

if [ "${1:-}" != --prefix ] || [ $# -lt 3 ]; then
  echo "usage: wine-run.sh --prefix DIR (--init | program [args...])" >&2
  exit 2
fi
case $2 in /*) WINEPREFIX=$2 ;; *) WINEPREFIX=$(pwd)/$2 ;; esac
shift 2
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-run.sh: could not create the Wine prefix $WINEPREFIX" >&2
        exit 1
      fi
    fi
  ) 9>"$WINEPREFIX.lock"
fi

if [ "$1" = --init ]; then
  exit 0
fi
exec wine "$@"
