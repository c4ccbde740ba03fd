# Authenticode signing of the Windows launchers, sourced by tools/release.sh.
#   LUMORA_SIGN_PKCS12         a PKCS#12 file with the code-signing certificate and its key;
#                              unset or empty: the release is unsigned
#   LUMORA_SIGN_PASSWORD_FILE  a file whose only line is that file's password, ending in LF, CR LF
#                              or nothing (none: no password)
#   LUMORA_SIGN_TIMESTAMP_URL  an RFC 3161 timestamp server; unset: the signing time is
#                              SOURCE_DATE_EPOCH (the commit's), so the same key signs to the same bytes
# The password file is read once, by signing_check: its line without the line end is copied into a
# private file, and that copy is the only password file openssl and osslsigncode see. The two tools
# read a password file each in its own way (openssl keeps a CR, osslsigncode drops it); given a
# file that holds exactly the password, both read the same. The password goes to them as a file
# name, never on a command line that other users can read in the process list.

signing_enabled() {
  [ -n "${LUMORA_SIGN_PKCS12:-}" ]
}

signing_error() {
  echo "cannot sign the release: $*" >&2
  exit 1
}

# Copies the line of LUMORA_SIGN_PASSWORD_FILE, without its line end, into the file $1 (made
# private first). Exits with a one-line message when the file is unreadable, holds no password
# or holds more than one line.
signing_copy_password() {
  source=$LUMORA_SIGN_PASSWORD_FILE
  [ -f "$source" ] && [ -r "$source" ] ||
    signing_error "LUMORA_SIGN_PASSWORD_FILE: $source is not a readable file"
  [ "$(head -n 1 "$source" | wc -c)" -eq "$(wc -c <"$source")" ] ||
    signing_error "LUMORA_SIGN_PASSWORD_FILE: $source holds more than one line; the password must be its only line"
  (umask 077 && : >"$1")
  head -n 1 "$source" | tr -d '\n' | LC_ALL=C sed '$s/\r$//' >"$1"
  [ -s "$1" ] || signing_error "LUMORA_SIGN_PASSWORD_FILE: $source holds no password"
}

# Checks, before anything is built, that the PKCS#12 file opens with its password and holds a key
# and a certificate that may sign code, then that osslsigncode signs a small program with them.
# $1 is a private folder that holds the password's copy until the release is signed. Runs in the
# checkout's top folder. Exits with a one-line message when the release cannot be signed.
signing_check() {
  signing_enabled || return 0
  p12=$LUMORA_SIGN_PKCS12
  [ -f "$p12" ] && [ -r "$p12" ] || signing_error "LUMORA_SIGN_PKCS12: $p12 is not a readable file"
  if [ -n "${LUMORA_SIGN_PASSWORD_FILE:-}" ]; then
    signing_password=$1/password
    signing_copy_password "$signing_password"
    passin=file:$signing_password
  else
    signing_password=""
    passin=pass:
  fi
  command -v osslsigncode >/dev/null || signing_error "osslsigncode is not installed"
  if ! errors=$(openssl pkcs12 -in "$p12" -passin "$passin" -noout 2>&1); then
    case "$errors" in
      *"invalid password"*)
        [ -n "$signing_password" ] ||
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
  signing_trial "$1"
}

# Signs a program of headers only (tools/pe_minimal.py) as the launchers will be signed, so that
# what only osslsigncode refuses (a key type that Authenticode cannot use, such as Ed25519) stops
# the release before it is built. The timestamp server is not asked: it is no property of the
# files, and the launchers' signing reports it.
signing_trial() {
  python3 tools/pe_minimal.py "$1/trial.exe" ||
    signing_error "cannot write the trial program $1/trial.exe"
  set -- "$1/trial.exe" "$1/trial-signed.exe"
  if ! errors=$(osslsigncode_sign "$@" 2>&1); then
    # OpenSSL's own error lines end in ":<reason>:<source file>:<line>:".
    reason=$(printf '%s\n' "$errors" |
      sed -n 's/^[^:]*:error:[^:]*:[^:]*:[^:]*:\([^:]*\):.*/\1/p' | head -n 1)
    signing_error "osslsigncode cannot sign with $LUMORA_SIGN_PKCS12${reason:+ ($reason)}"
  fi
  rm -f "$@"
}

# Runs osslsigncode sign on $1 into $2 with the key, its password, SHA-256 and the program name
# "Lumora"; further arguments are added before the files. Its report on standard output is dropped.
osslsigncode_sign() {
  in=$1 out=$2
  shift 2
  if [ -n "${signing_password:-}" ]; then
    set -- "$@" -readpass "$signing_password"
  fi
  rm -f "$out"
  osslsigncode sign -pkcs12 "$LUMORA_SIGN_PKCS12" "$@" -h sha256 -n Lumora -in "$in" -out "$out" \
    >/dev/null
}

# Signs the Windows program $1 in place: Authenticode, SHA-256, the program name "Lumora".
sign_launcher() {
  if [ -n "${LUMORA_SIGN_TIMESTAMP_URL:-}" ]; then
    osslsigncode_sign "$1" "$1.signed" -ts "$LUMORA_SIGN_TIMESTAMP_URL" ||
      signing_error "osslsigncode could not sign $1"
  else
    osslsigncode_sign "$1" "$1.signed" -st "$SOURCE_DATE_EPOCH" ||
      signing_error "osslsigncode could not sign $1"
  fi
  mv "$1.signed" "$1"
}
