# Sets a table of values inside an option's help as a list under that option.
# help2man makes every indented "<tag>  <text>" line of --help a top-level
# entry (.TP); entries tagged with a position or a range of them ("0", "1\-2")
# that follow another entry belong to it, so they are moved right (.RS/.RE)
# and set without blank lines between them (.PD 0).
#   awk -v output=<page> -f man_sublists.awk <page from help2man>

function open_list() {
    print ".RS" > output
    print ".PD 0" > output
    in_list = 1
}
function close_list() {
    print ".PD" > output
    print ".RE" > output
    in_list = 0
}

tagged {
    tagged = 0
    if ($0 ~ /^[0-9]+(\\-[0-9]+)?$/) {
        if (!in_list) open_list()
    } else if (in_list) {
        close_list()
    }
    print ".TP" > output
    print > output
    next
}
/^\.TP$/ { tagged = 1; next }
in_list && /^\.(PP|SH|SS|IP|HP|RS|RE)/ { close_list() }
{ print > output }
END { if (in_list) close_list() }
