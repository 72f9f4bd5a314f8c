/* A stand-in for libcurl that forwards every call to the system's libcurl and
   makes each new handle trust the certificate authority file named by
   VELTRANE_TEST_CURL_CA_FILE, so tests can speak HTTPS to a loopback server
   with the real library's redirect rules. */
#include <dlfcn.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>

#define SHIM_EXPORT __attribute__((visibility("default")))

static void* ShimSymbol(const char* name) {
    static void* library = NULL;
    if (library == NULL) library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    return library != NULL ? dlsym(library, name) : NULL;
}

typedef int (*ShimSetoptFn)(void*, int, ...);

SHIM_EXPORT int curl_global_init(long flags) {
    int (*fn)(long) = (int (*)(long))ShimSymbol("curl_global_init");
    return fn != NULL ? fn(flags) : 2;
}

SHIM_EXPORT int curl_easy_setopt(void* handle, int option, ...) {
    ShimSetoptFn fn = (ShimSetoptFn)ShimSymbol("curl_easy_setopt");
    if (fn == NULL) return 48;
    va_list args;
    va_start(args, option);
    int result;
    /* libcurl's option numbers carry their argument type in the thousands. */
    if (option < 10000) {
        result = fn(handle, option, va_arg(args, long));
    } else if (option < 20000) {
        result = fn(handle, option, va_arg(args, void*));
    } else if (option < 30000) {
        result = fn(handle, option, va_arg(args, void (*)(void)));
    } else {
        result = fn(handle, option, va_arg(args, long long));
    }
    va_end(args);
    return result;
}

SHIM_EXPORT void* curl_easy_init(void) {
    void* (*fn)(void) = (void* (*)(void))ShimSymbol("curl_easy_init");
    void* handle = fn != NULL ? fn() : NULL;
    const char* caFile = getenv("VELTRANE_TEST_CURL_CA_FILE");
    if (handle != NULL && caFile != NULL && caFile[0] != '\0') {
        curl_easy_setopt(handle, 10065 /* CURLOPT_CAINFO */, caFile);
    }
    return handle;
}

SHIM_EXPORT int curl_easy_perform(void* handle) {
    int (*fn)(void*) = (int (*)(void*))ShimSymbol("curl_easy_perform");
    return fn != NULL ? fn(handle) : 2;
}

SHIM_EXPORT int curl_easy_getinfo(void* handle, int info, ...) {
    int (*fn)(void*, int, ...) = (int (*)(void*, int, ...))ShimSymbol("curl_easy_getinfo");
    if (fn == NULL) return 48;
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return fn(handle, info, out);
}

SHIM_EXPORT void curl_easy_cleanup(void* handle) {
    void (*fn)(void*) = (void (*)(void*))ShimSymbol("curl_easy_cleanup");
    if (fn != NULL) fn(handle);
}

SHIM_EXPORT const char* curl_easy_strerror(int code) {
    const char* (*fn)(int) = (const char* (*)(int))ShimSymbol("curl_easy_strerror");
    return fn != NULL ? fn(code) : "";
}

SHIM_EXPORT void* curl_slist_append(void* list, const char* line) {
    void* (*fn)(void*, const char*) = (void* (*)(void*, const char*))ShimSymbol("curl_slist_append");
    return fn != NULL ? fn(list, line) : NULL;
}

SHIM_EXPORT void curl_slist_free_all(void* list) {
    void (*fn)(void*) = (void (*)(void*))ShimSymbol("curl_slist_free_all");
    if (fn != NULL) fn(list);
}
