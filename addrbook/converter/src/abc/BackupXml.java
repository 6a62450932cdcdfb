// Backup files (".tbf") and exported address books (".abc"): one XML document whose root holds
// the three table elements "ADR", "ADRGRP" and "ADRGRPSET"; a table's child elements are its
// rows, a row's child elements its cells, a cell's text its value. Where a table appears more
// than once the last one counts. Both kinds share this form; the converter writes ".tbf" with
// the root "BACKUP", rows "ROW" and cells "C".
package abc;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import javax.xml.XMLConstants;
import javax.xml.parsers.DocumentBuilder;
import javax.xml.parsers.DocumentBuilderFactory;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.Node;

final class BackupXml {
  // Larger files are refused rather than loaded.
  static final long MAX_BYTES = 64L << 20;

  static Tables read(Path file) throws ConversionException {
    byte[] bytes;
    try {
      if (Files.size(file) > MAX_BYTES) throw new ConversionException("the file is larger than 64 MB");
      bytes = Files.readAllBytes(file);
    } catch (IOException e) {
      throw new ConversionException("the source file cannot be read");
    }
    Document doc;
    try {
      DocumentBuilderFactory f = DocumentBuilderFactory.newInstance();
      // A document type, and with it any entity, is refused: nothing outside the file is read.
      f.setFeature("http://apache.org/xml/features/disallow-doctype-decl", true);
      f.setFeature("http://xml.org/sax/features/external-general-entities", false);
      f.setFeature("http://xml.org/sax/features/external-parameter-entities", false);
      f.setFeature(XMLConstants.FEATURE_SECURE_PROCESSING, true);
      f.setXIncludeAware(false);
      f.setExpandEntityReferences(false);
      DocumentBuilder b = f.newDocumentBuilder();
      b.setErrorHandler(null);
      doc = b.parse(new ByteArrayInputStream(bytes));
    } catch (Exception e) {
      throw new ConversionException("the source file is not a well-formed address book");
    }
    Tables t = new Tables();
    Element root = doc.getDocumentElement();
    fill(last(root, "ADR"), Tables.CONTACT_CELLS, t.contacts);
    fill(last(root, "ADRGRP"), Tables.GROUP_CELLS, t.groups);
    fill(last(root, "ADRGRPSET"), Tables.MEMBER_CELLS, t.members);
    if (t.contacts.isEmpty() && t.groups.isEmpty() && last(root, "ADR") == null)
      throw new ConversionException("the source file holds no address book");
    return t;
  }

  private static Element last(Element root, String name) {
    Element found = null;
    for (Node n = root.getFirstChild(); n != null; n = n.getNextSibling())
      if (n instanceof Element && ((Element) n).getTagName().equals(name)) found = (Element) n;
    return found;
  }

  private static void fill(Element table, int cells, List<String[]> rows) {
    if (table == null) return;
    for (Node r = table.getFirstChild(); r != null; r = r.getNextSibling()) {
      if (!(r instanceof Element)) continue;
      List<String> values = new ArrayList<>();
      for (Node c = r.getFirstChild(); c != null; c = c.getNextSibling())
        if (c instanceof Element) values.add(c.getTextContent());
      rows.add(Tables.row(values, cells));
    }
  }

  static void write(Tables t, Path file) throws IOException {
    try (Writer w = Files.newBufferedWriter(file, StandardCharsets.UTF_8)) {
      w.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BACKUP>\n");
      table(w, "ADR", t.contacts);
      table(w, "ADRGRP", t.groups);
      table(w, "ADRGRPSET", t.members);
      w.write("</BACKUP>\n");
    }
  }

  private static void table(Writer w, String name, List<String[]> rows) throws IOException {
    w.write("<" + name + ">\n");
    for (String[] r : rows) {
      w.write("<ROW>");
      for (String c : r) w.write(c.isEmpty() ? "<C/>" : "<C>" + escape(c) + "</C>");
      w.write("</ROW>\n");
    }
    w.write("</" + name + ">\n");
  }

  private static String escape(String s) {
    StringBuilder b = new StringBuilder();
    for (char c : s.toCharArray()) {
      switch (c) {
        case '&': b.append("&amp;"); break;
        case '<': b.append("&lt;"); break;
        case '>': b.append("&gt;"); break;
        case '\r': b.append("&#13;"); break;
        default: b.append(c);
      }
    }
    return b.toString();
  }
}
