// A conversion that cannot be done, with the reason written to the converter's log.
package abc;

final class ConversionException extends Exception {
  private static final long serialVersionUID = 1L;

  ConversionException(String reason) { super(reason); }
}
