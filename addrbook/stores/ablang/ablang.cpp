// The language library holds resources only; its strings come from ablang.rc.
