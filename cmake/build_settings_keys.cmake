# Package keys and the test CA of the update service. Production builds carry only public
# values given on the command line (empty by default: every package is then refused); the dev
# configuration makes throw-away keys and a CA once per build folder. Private keys stay in the
# build folder and are never committed.

# --- packages: signing key, cipher key, service CA ---
set(ORVIX_PACKAGE_SIGNING_PUBLIC_KEY "" CACHE STRING "Ed25519 public key of the package signer (base64 of 32 bytes)")
set(ORVIX_PACKAGE_CIPHER_KEY "" CACHE STRING "XChaCha20-Poly1305 key of encrypted packages (base64 of 32 bytes)")
set(ORVIX_SERVICE_CA_PEM_FILE "" CACHE FILEPATH "Extra CA certificate (PEM) trusted for the update service; empty uses the system store")

set(ORVIX_DEV_KEYS_DIR ${CMAKE_BINARY_DIR}/dev_keys)
set(orvix_signing_public_key "${ORVIX_PACKAGE_SIGNING_PUBLIC_KEY}")
set(orvix_cipher_key "${ORVIX_PACKAGE_CIPHER_KEY}")
set(orvix_service_ca_pem "")
if(ORVIX_SERVICE_CA_PEM_FILE)
  file(READ ${ORVIX_SERVICE_CA_PEM_FILE} orvix_service_ca_pem)
endif()

if(ORVIX_CONFIG STREQUAL "dev")
  find_program(ORVIX_OPENSSL openssl REQUIRED)
  file(MAKE_DIRECTORY ${ORVIX_DEV_KEYS_DIR})
  set(d ${ORVIX_DEV_KEYS_DIR})
  # Made once per build folder so that rebuilds keep matching keys, packages and certificates.
  if(NOT EXISTS ${d}/signing.key)
    execute_process(COMMAND ${ORVIX_OPENSSL} genpkey -algorithm ed25519 -out ${d}/signing.key
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT EXISTS ${d}/cipher.key)
    execute_process(COMMAND ${ORVIX_OPENSSL} rand -base64 -out ${d}/cipher.key 32 COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT EXISTS ${d}/service-ca.pem)
    file(WRITE ${d}/server.ext "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n")
    execute_process(COMMAND ${ORVIX_OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes
      -keyout ${d}/service-ca.key -out ${d}/service-ca.pem -days 3650 -subj "/CN=Orvix dev service CA"
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign
      COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${ORVIX_OPENSSL} req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes
      -keyout ${d}/service.key -out ${d}/service.csr -subj "/CN=127.0.0.1" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${ORVIX_OPENSSL} x509 -req -in ${d}/service.csr -CA ${d}/service-ca.pem
      -CAkey ${d}/service-ca.key -CAcreateserial -out ${d}/service.pem -days 3650 -extfile ${d}/server.ext
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT ORVIX_PACKAGE_SIGNING_PUBLIC_KEY)
    # The raw public key is the last 32 bytes of its DER form.
    execute_process(COMMAND sh -c "${ORVIX_OPENSSL} pkey -in '${d}/signing.key' -pubout -outform DER | tail -c 32 | ${ORVIX_OPENSSL} base64 -A"
      OUTPUT_VARIABLE orvix_signing_public_key OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endif()
  if(NOT ORVIX_PACKAGE_CIPHER_KEY)
    file(READ ${d}/cipher.key orvix_cipher_key)
    string(STRIP "${orvix_cipher_key}" orvix_cipher_key)
  endif()
  if(NOT ORVIX_SERVICE_CA_PEM_FILE)
    file(READ ${d}/service-ca.pem orvix_service_ca_pem)
  endif()
endif()
# --- end packages ---
