// RSA encryption with a public key given as an XML "RSAKeyValue" text, as the online service
// hands out its login keys:
//
//     <RSAKeyValue><Modulus>base64</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>
//
//     qzSharedString cipher, error;
//     if (RsaEncryptWithXmlKey(keyText, "Ann", cipher, error)) { ...cipher is base64... }
//
// The modulus and exponent are big-endian numbers in base64. The text is encrypted in one
// PKCS#1 v1.5 block, so it may hold at most the key's size in bytes minus 11 (117 bytes for a
// 1024-bit key); the result is the block's bytes in base64. A key text without both numbers, a
// modulus beyond 8,192 bits, or a text too long for one block fails with the reason in `error`.
#pragma once

#include "foundation/shared_string.h"

#include <string>

bool RsaEncryptWithXmlKey(const qzSharedString& xmlKey, const std::string& plain,
                          qzSharedString& base64Out, qzSharedString& error);
