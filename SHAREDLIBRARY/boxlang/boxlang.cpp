// The language library of the box tools holds resources only; its strings come from boxlang.rc.
