#!/bin/sh
# Usage: make_test_signer.sh <folder>
# Makes a throwaway certificate authority and certificates it issued, for signing test releases:
#   ca.pem          the authority's certificate (osslsigncode verify -CAfile)
#   signer.p12      a code-signing certificate with its RSA key, protected by the password in
#   password        (its first line)
#   server.p12      a certificate that may not sign code (TLS server only), same password
#   ed25519.p12     a code-signing certificate with an Ed25519 key, which openssl accepts and
#                   Authenticode (osslsigncode) cannot use, same password
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
  -subj "/CN=Lumora Test Authority" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
printf 'test pass phrase\n' >password

# issue <name> <extended key usage> [<key algorithm>]
issue() {
  openssl req -newkey "${3:-rsa:2048}" -nodes -keyout "$1.key" -out "$1.csr" \
    -subj "/CN=Lumora Test $1" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
    "$2" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$1.key" -in "$1.pem" -certfile ca.pem -passout file:password \
    -out "$1.p12"
}
issue signer codeSigning
issue server serverAuth
issue ed25519 codeSigning ed25519
