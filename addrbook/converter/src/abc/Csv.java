// CSV files in the layout the viewer exports and imports again: the header line, one 34-field
// line per contact, then per group one 34-field group line (no members) or one 4-field member
// line per member. Text in the ANSI code page, CR LF line ends, commas between fields; a value
// is quoted when it holds a comma, a quote (doubled), a line feed or a carriage return, a
// contact's notes always.
package abc;

import java.io.IOException;
import java.io.Writer;
import java.nio.charset.Charset;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

final class Csv {
  static final String HEADER =
      "Group Name,Contact Key,Prefix,First Name,Last Name,Suffix,Display Name,Company Name,Department Name,"
          + "First Fax Number,Second Fax Number,Email Address,Furigana,One Touch ID,Notes,Attenuation,"
          + "Error Correction Mode,Fax Mode,Line Monitor,Line Selection,Option Type,Oversea Calls,"
          + "Print Transmission Report,Short Protocol,Transmission Type,UseDeviceSettings,UseSubAddSID,"
          + "Compression,PageWidth,Resolution,Password,SenderIdentification,SEP,SubAddress";
  static final int FIELDS = 34, MEMBER_FIELDS = 4, NOTES = 14;
  private static final int TEXT = -1, EMPTY = -2, ZERO = -3;

  // The cell of a device contact row behind each column (TEXT columns composed, see below).
  private static final int[] CONTACT_CELL = {
      EMPTY, 0, EMPTY, 3, 2, EMPTY, TEXT, 25, 26, 4, 5, 18, 1, 33, 27, // names, numbers, notes
      16, 12, 23, 19, 13, 15, 10, 14, 17, 11,                          // the option numbers
      ZERO, ZERO, 21, 22, 20, 9, 7, 8, 6};
  private static final boolean[] NUMBER = new boolean[FIELDS];
  static {
    NUMBER[1] = true;
    for (int i = 15; i <= 29; i++) NUMBER[i] = true;
  }

  // The device's tables as the viewer's export lays them out.
  static List<List<String>> fromTables(Tables t, boolean last_name_first) {
    List<List<String>> lines = new ArrayList<>();
    for (String[] c : t.contacts) {
      List<String> line = new ArrayList<>();
      for (int i = 0; i < FIELDS; i++) {
        int cell = CONTACT_CELL[i];
        String v;
        if (cell == EMPTY) v = "";
        else if (cell == ZERO) v = "0";
        else if (cell == TEXT) v = displayName(c[3], c[2], last_name_first);
        else v = NUMBER[i] ? Long.toString(Tables.number(c[cell])) : c[cell];
        line.add(v);
      }
      lines.add(line);
    }
    for (String[] g : t.groups) {
      String key = Long.toString(Tables.number(g[0]));
      long id = Tables.number(g[4]);
      boolean any = false;
      for (String[] m : t.members) {
        if (Tables.number(m[0]) != id) continue;
        any = true;
        lines.add(List.of(g[1], key, Long.toString(Tables.number(m[1])), g[2]));
      }
      if (!any) {
        List<String> line = new ArrayList<>(List.of(g[1], key, "0", g[2]));
        while (line.size() < FIELDS) line.add("");
        lines.add(line);
      }
    }
    return lines;
  }

  private static String displayName(String first, String last, boolean last_name_first) {
    if (first.isEmpty()) return last;
    if (last.isEmpty()) return first;
    return last_name_first ? last + " " + first : first + " " + last;
  }

  // A file in the exported layout: its lines after the header, each checked to be a contact,
  // group or member line.
  static List<List<String>> read(Path file, Charset charset) throws ConversionException {
    String text;
    try {
      if (Files.size(file) > BackupXml.MAX_BYTES) throw new ConversionException("the file is larger than 64 MB");
      text = new String(Files.readAllBytes(file), charset).replace("\r\n", "\n");
    } catch (IOException e) {
      throw new ConversionException("the source file cannot be read");
    }
    if (!text.startsWith(HEADER + "\n")) throw new ConversionException("the source file has no known header line");
    List<List<String>> lines = new ArrayList<>();
    int at = HEADER.length() + 1, number = 1;
    while (at < text.length()) {
      ++number;
      List<String> fields = new ArrayList<>();
      at = record(text, at, fields, number);
      if (fields.size() != FIELDS && fields.size() != MEMBER_FIELDS)
        throw new ConversionException("line " + number + " has " + fields.size() + " fields");
      lines.add(fields);
    }
    return lines;
  }

  // Reads one record from `at`; the position after its line end.
  private static int record(String s, int at, List<String> fields, int number) throws ConversionException {
    StringBuilder v = new StringBuilder();
    boolean quoted = false, was_quoted = false;
    int i = at;
    for (; i < s.length(); i++) {
      char c = s.charAt(i);
      if (quoted) {
        if (c == '"') {
          if (i + 1 < s.length() && s.charAt(i + 1) == '"') {
            v.append('"');
            i++;
          } else {
            quoted = false;
          }
        } else {
          v.append(c);
        }
      } else if (c == '"' && v.length() == 0 && !was_quoted) {
        quoted = was_quoted = true;
      } else if (c == ',') {
        fields.add(v.toString());
        v.setLength(0);
        was_quoted = false;
      } else if (c == '\n') {
        break;
      } else {
        v.append(c);
      }
    }
    if (quoted) throw new ConversionException("line " + number + " ends inside a quoted value");
    fields.add(v.toString());
    return i + 1;
  }

  static void write(List<List<String>> lines, Path file, Charset charset) throws IOException {
    try (Writer w = Files.newBufferedWriter(file, charset)) {
      w.write(HEADER + "\r\n");
      for (List<String> line : lines) {
        StringBuilder b = new StringBuilder();
        boolean contact = line.size() == FIELDS && line.get(0).isEmpty();
        for (int i = 0; i < line.size(); i++) {
          if (i > 0) b.append(',');
          b.append(quote(line.get(i), contact && i == NOTES));
        }
        w.write(b.append("\r\n").toString());
      }
    }
  }

  private static String quote(String value, boolean always) {
    String v = value.replace("\r\n", "\n").replace("\n", "\r\n");
    boolean doubled = v.indexOf('"') >= 0;
    v = v.replace("\"", "\"\"");
    if (always || doubled || v.indexOf(',') >= 0 || v.indexOf('\n') >= 0 || v.indexOf('\r') >= 0)
      return "\"" + v + "\"";
    return v;
  }
}
