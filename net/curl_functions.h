// The HTTP library's functions the web-service client calls, each loaded at its first call
// (platform/os/lazy_library.h), so that a program that never asks a web service never maps the
// library and the TLS, name-lookup and compression libraries it brings. Include after
// <curl/curl.h>, last.
#pragma once

#include "platform/os/lazy_library.h"

// The header defines these two as macros of themselves, which only check the argument count.
#undef curl_easy_getinfo
#undef curl_easy_setopt

#define curl_easy_cleanup QZ_LAZY(kCurl, curl_easy_cleanup)
#define curl_easy_getinfo QZ_LAZY(kCurl, curl_easy_getinfo)
#define curl_easy_init QZ_LAZY(kCurl, curl_easy_init)
#define curl_easy_perform QZ_LAZY(kCurl, curl_easy_perform)
#define curl_easy_setopt QZ_LAZY(kCurl, curl_easy_setopt)
#define curl_easy_strerror QZ_LAZY(kCurl, curl_easy_strerror)
#define curl_global_init QZ_LAZY(kCurl, curl_global_init)
