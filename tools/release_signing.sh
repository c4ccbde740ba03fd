# Authenticode signing of the Windows launchers, sourced by tools/release.sh.
#   LUMORA_SIGN_PKCS12         a PKCS#12 file with the code-signing certificate and its key;
#                              unset or empty: the release is unsigned
#   LUMORA_SIGN_PASSWORD_FILE  a file whose first line is that file's password (none: no password)
#   LUMORA_SIGN_TIMESTAMP_URL  an RFC 3161 timestamp server; unset: the signing time is
#                              SOURCE_DATE_EPOCH (the commit's), so the same key signs to the same bytes
# The password goes to openssl and osslsigncode as a file name, never on a command line that
# other users can read in the process list.

signing_enabled() {
  [ -n "${LUMORA_SIGN_PKCS12:-}" ]
}

signing_error() {
  echo "cannot sign the release: $*" >&2
  exit 1
}

# Checks, before anything is built, that the PKCS#12 file opens with its password and holds a key
# and a certificate that may sign code. Exits with a one-line message when not.
signing_check() {
  signing_enabled || return 0
  p12=$LUMORA_SIGN_PKCS12
  [ -f "$p12" ] && [ -r "$p12" ] || signing_error "LUMORA_SIGN_PKCS12: $p12 is not a readable file"
  if [ -n "${LUMORA_SIGN_PASSWORD_FILE:-}" ]; then
    [ -f "$LUMORA_SIGN_PASSWORD_FILE" ] && [ -r "$LUMORA_SIGN_PASSWORD_FILE" ] ||
      signing_error "LUMORA_SIGN_PASSWORD_FILE: $LUMORA_SIGN_PASSWORD_FILE is not a readable file"
    passin=file:$LUMORA_SIGN_PASSWORD_FILE
  else
    passin=pass:
  fi
  command -v osslsigncode >/dev/null || signing_error "osslsigncode is not installed"
  if ! errors=$(openssl pkcs12 -in "$p12" -passin "$passin" -noout 2>&1); then
    case "$errors" in
      *"invalid password"*)
        [ -n "${LUMORA_SIGN_PASSWORD_FILE:-}" ] ||
          signing_error "$p12 has a password: name the file that holds it in LUMORA_SIGN_PASSWORD_FILE"
        signing_error "wrong password for $p12 in $LUMORA_SIGN_PASSWORD_FILE" ;;
      *) signing_error "$p12 is not a PKCS#12 file that openssl can read" ;;
    esac
  fi
  openssl pkcs12 -in "$p12" -passin "$passin" -nocerts -nodes 2>/dev/null |
    grep -q "PRIVATE KEY" || signing_error "$p12 holds no private key"
  cert=$(openssl pkcs12 -in "$p12" -passin "$passin" -nokeys -clcerts 2>/dev/null |
    openssl x509 2>/dev/null) || signing_error "$p12 holds no certificate for its key"
  # Code signing needs the digitalSignature key usage and the codeSigning extended key usage
  # (or anyExtendedKeyUsage) where the certificate restricts them.
  extensions=$(printf '%s\n' "$cert" | openssl x509 -noout -ext keyUsage,extendedKeyUsage 2>/dev/null)
  case "$extensions" in
    *"X509v3 Key Usage:"*) printf '%s\n' "$extensions" | sed -n '/X509v3 Key Usage:/{n;p;}' |
      grep -q "Digital Signature" || signing_error "the certificate in $p12 may not sign code (key usage)" ;;
  esac
  case "$extensions" in
    *"Extended Key Usage:"*) printf '%s\n' "$extensions" | sed -n '/Extended Key Usage:/{n;p;}' |
      grep -q -e "Code Signing" -e "Any Extended Key Usage" ||
      signing_error "the certificate in $p12 may not sign code (extended key usage)" ;;
  esac
  printf '%s\n' "$cert" | openssl x509 -noout -checkend 0 >/dev/null ||
    signing_error "the certificate in $p12 has expired"
}

# Signs the Windows program $1 in place: Authenticode, SHA-256, the program name "Lumora".
sign_launcher() {
  set -- "$1" "$1.signed"
  if [ -n "${LUMORA_SIGN_PASSWORD_FILE:-}" ]; then
    set -- "$@" -readpass "$LUMORA_SIGN_PASSWORD_FILE"
  fi
  if [ -n "${LUMORA_SIGN_TIMESTAMP_URL:-}" ]; then
    set -- "$@" -ts "$LUMORA_SIGN_TIMESTAMP_URL"
  else
    set -- "$@" -st "$SOURCE_DATE_EPOCH"
  fi
  in=$1 out=$2
  shift 2
  rm -f "$out"
  osslsigncode sign -pkcs12 "$LUMORA_SIGN_PKCS12" "$@" -h sha256 -n Lumora -in "$in" -out "$out" \
    >/dev/null || signing_error "osslsigncode could not sign $in"
  mv "$out" "$in"
}
