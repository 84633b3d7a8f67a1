#pragma once
// libcurl, loaded the first time a request or a URL needs it instead of with
// the program. Debian's libcurl brings GnuTLS, p11-kit, LDAP, RTMP and SSH
// libraries whose constructors run as soon as they are loaded; the first
// screen needs none of them, so they wait for the first HTTP use.
#include <curl/curl.h>

namespace kelvanor {

// The libcurl calls the HTTP client makes, with libcurl's own signatures.
struct CurlLibrary {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_free) free;
    decltype(&curl_version_info) version_info;
};

// libcurl loaded and globally initialised, once, whichever thread asks
// first; null when the library or one of its calls cannot be found, which
// the HTTP client reports as itself unavailable.
const CurlLibrary* curl_library();

} // namespace kelvanor
