// The three tables of an address book as the device keeps them: contacts ("ADR"), groups
// ("ADRGRP") and group memberships ("ADRGRPSET"), every cell as its text.
package abc;

import java.util.ArrayList;
import java.util.List;

final class Tables {
  static final int CONTACT_CELLS = 34, GROUP_CELLS = 5, MEMBER_CELLS = 3;

  final List<String[]> contacts = new ArrayList<>();
  final List<String[]> groups = new ArrayList<>();
  final List<String[]> members = new ArrayList<>();

  // A row of exactly `cells` cells: missing ones empty, further ones dropped.
  static String[] row(List<String> values, int cells) {
    String[] r = new String[cells];
    for (int i = 0; i < cells; i++) r[i] = i < values.size() ? values.get(i) : "";
    return r;
  }

  // A number cell as the device's readers take it: leading blanks, an optional sign, the digits
  // up to the first other character; none gives 0.
  static long number(String cell) {
    int i = 0;
    while (i < cell.length() && Character.isWhitespace(cell.charAt(i))) i++;
    boolean negative = false;
    if (i < cell.length() && (cell.charAt(i) == '-' || cell.charAt(i) == '+')) negative = cell.charAt(i++) == '-';
    long n = 0;
    for (; i < cell.length() && cell.charAt(i) >= '0' && cell.charAt(i) <= '9'; i++) {
      n = n * 10 + (cell.charAt(i) - '0');
      if (n > Integer.MAX_VALUE) n = Integer.MAX_VALUE;
    }
    return negative ? -n : n;
  }
}
