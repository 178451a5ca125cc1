# Sourced by the scripts that pin standard error: drop_tolerated copies its
# input less the lines tolerated-stderr.txt beside this file names.
tolerated_stderr=$(dirname "${BASH_SOURCE[0]}")/tolerated-stderr.txt
drop_tolerated() {
    awk -v list="$tolerated_stderr" '
        BEGIN { while ((getline line < list) > 0) if (line != "" && line !~ /^#/) begin[n++] = line }
        { for (i = 0; i < n; i++) if (index($0, begin[i]) == 1) next; print }'
}
