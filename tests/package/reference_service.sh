# Sourced by the scripts that sign a real client in: start_reference_service SOURCE_DIR FOLDER
# USERNAME starts the reference service on loopback (its database and output in FOLDER) with
# one invited, registered user of that name and a random password, and exports
# TAVRI_SERVICE_URL, TAVRI_TEST_USER and TAVRI_TEST_PASSWORD; service_pid is the service's
# process. Returns 1, having said why, when the service or the user cannot be made. The
# service takes the rest of its settings (TAVRI_VERSION_FILE) from the environment.
start_reference_service() {
    local source_dir=$1 folder=$2 admin_key line
    admin_key=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    export TAVRI_TEST_USER=$3
    export TAVRI_TEST_PASSWORD
    TAVRI_TEST_PASSWORD=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    TAVRI_ADMIN_KEY=$admin_key node "$source_dir/service/server.js" --host 127.0.0.1 --port 0 \
        --db "$folder/service.db" >"$folder/service.out" 2>"$folder/service.log" &
    service_pid=$!
    # Its first line says where it listens.
    for _ in $(seq 300); do
        [ -n "$(head -n1 "$folder/service.out")" ] && break
        kill -0 "$service_pid" 2>/dev/null || break
        sleep 0.1
    done
    line=$(head -n1 "$folder/service.out")
    case "$line" in
    listening\ http://127.0.0.1:*) export TAVRI_SERVICE_URL=${line#listening } ;;
    *)
        echo "FAIL: the reference service did not start ('$line'): $(cat "$folder/service.log")"
        return 1
        ;;
    esac
    _service_post /admin/whitelist/add \
        "{\"adminKey\":\"$admin_key\",\"username\":\"$TAVRI_TEST_USER\"}" &&
        _service_post /register \
            "{\"username\":\"$TAVRI_TEST_USER\",\"password\":\"$TAVRI_TEST_PASSWORD\"}" || {
        echo "FAIL: could not make the test user on the reference service"
        return 1
    }
}

_service_post() { # the body through standard input, so that no secret is on a command line
    printf '%s' "$2" | curl -sf -X POST -H 'Content-Type: application/json' --data-binary @- \
        "$TAVRI_SERVICE_URL$1" >/dev/null
}
