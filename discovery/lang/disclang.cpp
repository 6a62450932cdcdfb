// A dialog-and-language library of the discovery library holds resources only; its strings
// come from disclang.rc.
