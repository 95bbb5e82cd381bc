# Sourced with the harness's directory (build/windows/wine): the environment
# every Wine call of the Windows tests runs in. The prefix is the build
# tree's own, never the user's ~/.wine.
pellion_wine_dir=$1
export WINEPREFIX="$pellion_wine_dir/prefix"
export WINEARCH=win64
# Wine's own diagnostics off; no Mono or Gecko installer; no window system
# but the harness's own virtual display, while it runs (wine_display.sh).
# Every program gets that one: the prefix's desktop takes its window system
# from whichever program asks for it first, and a window's test must not
# find it taken by one that had no display.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ -s "$pellion_wine_dir/display" ]; then
  DISPLAY=$(cat "$pellion_wine_dir/display")
  export DISPLAY
fi
