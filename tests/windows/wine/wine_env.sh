# Sourced with the harness's directory (build/windows/wine): the environment
# every Wine call of the Windows tests runs in. The prefix is the build
# tree's own, never the user's ~/.wine.
pellion_wine_dir=$1
export WINEPREFIX="$pellion_wine_dir/prefix"
export WINEARCH=win64
# Wine's own diagnostics off; no Mono or Gecko installer; no window system.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
