// A stand-in for the optional extension library, built by the tests and put where the program
// looks for it. It writes each call it receives, one line each, to the file named by
// QZ_XJ_STAND_IN_LOG (nothing without it). Built with QZ_STAND_IN_NO_ENTRY it exports no entry;
// with QZ_XJ_STAND_IN_NULL set its entry makes no object.
//
// The table is declared here as an outside library would declare it: slots 0 start, 1 destroy,
// 2 and 3 unused, 4 detach, 5 update.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Object;
struct Table {
    void (*start)(Object* self, uint32_t version, const char* folder);
    void (*destroy)(Object* self);
    void* reserved[2];
    void (*detach)(Object* self, int32_t value);
    void (*update)(Object* self, float frameTime);
};
struct Object {
    const Table* table;
    int id;
};

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    const char* path = std::getenv("QZ_XJ_STAND_IN_LOG");
    if (!path) {
        return;
    }
    FILE* file = std::fopen(path, "a");
    if (!file) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}

void Start(Object* self, uint32_t version, const char* folder) {
    Log("start %d 0x%x %s", self->id, version, folder);
}
void Destroy(Object* self) {
    Log("destroy %d", self->id);
    delete self;
}
void Detach(Object* self, int32_t value) {
    Log("detach %d %d", self->id, value);
}
void Update(Object* self, float frameTime) {
    // Once: a frame loop would fill the log.
    static int reported = 0;
    if (reported++ == 0) {
        Log("update %d %s", self->id, frameTime >= 0.0f ? "time" : "negative time");
    }
}

const Table kTable = {Start, Destroy, {nullptr, nullptr}, Detach, Update};

}  // namespace

#ifndef QZ_STAND_IN_NO_ENTRY
extern "C" __attribute__((visibility("default"))) Object* CreateXJEngine() {
    if (std::getenv("QZ_XJ_STAND_IN_NULL")) {
        Log("made nothing");
        return nullptr;
    }
    static int made = 0;
    return new Object{&kTable, ++made};
}
#endif
