# Sourced: the environment of every program that runs under Wine. Needs $root.
export WINEPREFIX=$root/build/wine
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono, Gecko or desktop menus, and a crash ends the program instead of opening a debugger.
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe,winedbg.exe='
export LC_ALL=C.UTF-8
unset DISPLAY http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
