// The port page's language library holds resources only; its strings come from portlang.rc.
