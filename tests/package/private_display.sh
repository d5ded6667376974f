# Sourced by the scripts that start a real client: start_private_display FOLDER starts a private
# X server (Xvfb), its files in FOLDER, and sets DISPLAY and xvfb_pid; returns 1 when no server
# would start. As in tests/app/with_tray_host.sh: two servers started at once may pick the same
# free display, and the loser exits. No reset when its last client leaves: the accessibility
# bus's launcher connects and leaves before the client comes. Lock files need not keep servers
# apart (in a throwaway root, /tmp may be another than the one outside), while the abstract
# sockets (which X clients try first) are shared: the server takes a high display number that
# no server outside listens on, and listens on its socket file only.
start_private_display() {
    local folder=$1 number
    xvfb_pid=
    for _ in 1 2 3; do
        : >"$folder/display"
        number=$((RANDOM % 500 + 400))
        grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix && continue
        Xvfb ":$number" -displayfd 5 -screen 0 1280x900x24 -nolisten tcp -nolisten local \
            -noreset 5>"$folder/display" 2>"$folder/xvfb.log" &
        xvfb_pid=$!
        for _ in $(seq 100); do
            [ -s "$folder/display" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        [ -s "$folder/display" ] && break
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    if ! [ -s "$folder/display" ]; then
        cat "$folder/xvfb.log"
        return 1
    fi
    export DISPLAY=":$(head -n1 "$folder/display")"
}
