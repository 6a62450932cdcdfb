// abc.jar: converts address-book files between the device families' forms.
//
//   java -jar abc.jar -i <source> -t backup|export -o <destination> -T restore|import -v <type>
//
// backup -> restore: an exported address book (".abc") into a device backup file, written as
//   "BACKUP_ADDR" + yymmdd (UTC) + ".tbf" in the destination folder;
// backup -> import: the same into a CSV file the viewer imports;
// export -> import: a CSV file of the viewer's layout into a new one.
// Anything else is refused. Each option takes the next argument whole, whatever it holds.
// The result goes to "ErrorLog.log" in the address-book data folder (%USERPROFILE%\abviewer):
// its first line is "CONVERSION SUCCESSFUL" followed by "machine type <type>", or "CONVERSION
// FAILED" followed by the reason. The output is written beside its place and moved there once complete, so a
// failed run leaves no partial file. Exit status 0 on success, 1 otherwise.
package abc;

import java.io.IOException;
import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.time.LocalDate;
import java.time.ZoneOffset;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

public final class Main {
  public static void main(String[] args) {
    String result;
    int status;
    try {
      result = "CONVERSION SUCCESSFUL\r\nmachine type " + convert(args) + "\r\n";
      status = 0;
    } catch (ConversionException e) {
      result = "CONVERSION FAILED\r\n" + e.getMessage() + "\r\n";
      status = 1;
    } catch (IOException | RuntimeException e) {
      result = "CONVERSION FAILED\r\nthe destination cannot be written\r\n";
      status = 1;
    }
    writeLog(result);
    System.exit(status);
  }

  static Charset ansi() {
    try {
      return Charset.forName(System.getProperty("windows.ansi.charset", "windows-1252"));
    } catch (RuntimeException e) {
      return Charset.forName("windows-1252");
    }
  }

  // The conversion the arguments ask for; the machine type it was given.
  private static String convert(String[] args) throws ConversionException, IOException {
    Map<String, String> o = new HashMap<>();
    for (int i = 0; i < args.length; i++) {
      String name = args[i];
      if (!List.of("-i", "-t", "-o", "-T", "-v").contains(name) || i + 1 >= args.length)
        throw new ConversionException("unknown argument " + name);
      o.put(name, args[++i]);
    }
    for (String name : List.of("-i", "-t", "-o", "-T", "-v"))
      if (!o.containsKey(name) || o.get(name).isEmpty()) throw new ConversionException("missing " + name);
    String from = o.get("-t"), to = o.get("-T");
    Path source = Paths.get(o.get("-i"));
    Charset charset = ansi();
    boolean last_name_first = charset.name().equalsIgnoreCase("windows-31j");
    if (from.equals("backup") && to.equals("restore")) {
      Tables t = BackupXml.read(source);
      Path folder = Paths.get(o.get("-o"));
      if (!Files.isDirectory(folder)) throw new ConversionException("the destination folder does not exist");
      LocalDate d = LocalDate.now(ZoneOffset.UTC);
      String name = String.format("BACKUP_ADDR%02d%02d%02d.tbf", d.getYear() % 100, d.getMonthValue(),
                                  d.getDayOfMonth());
      Path target = folder.resolve(name), part = folder.resolve(name + ".part");
      BackupXml.write(t, part);
      Files.move(part, target, StandardCopyOption.REPLACE_EXISTING);
    } else if (to.equals("import") && (from.equals("backup") || from.equals("export"))) {
      List<List<String>> lines = from.equals("backup") ? Csv.fromTables(BackupXml.read(source), last_name_first)
                                                       : Csv.read(source, charset);
      Path target = Paths.get(o.get("-o"));
      Path part = target.resolveSibling(target.getFileName() + ".part");
      Csv.write(lines, part, charset);
      Files.move(part, target, StandardCopyOption.REPLACE_EXISTING);
    } else {
      throw new ConversionException("no conversion from " + from + " to " + to);
    }
    return o.get("-v");
  }

  private static void writeLog(String text) {
    String profile = System.getenv("USERPROFILE");
    Path folder = profile == null ? Paths.get("abviewer") : Paths.get(profile, "abviewer");
    try {
      Files.createDirectories(folder);
      Files.write(folder.resolve("ErrorLog.log"), text.getBytes(StandardCharsets.US_ASCII));
    } catch (IOException e) {
      System.err.println(text);
    }
  }
}
