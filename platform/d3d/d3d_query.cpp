/*
 * Counts the samples that pass the depth test between a begin and an end, with one GL query object
 * behind each `Query`. `Issue` starts and stops the count and `GetData` polls for it later. The
 * queries share one pointer to whichever is counting, which must stay in step with GL's own active
 * query.
 */
#include "platform/d3d/d3d_query.h"

#include <epoxy/gl.h>

namespace qz::platform::d3d {

namespace {

// The query counting right now; GL refuses a second begin on the same target.
Query* g_Counting = nullptr;

}  // namespace

Result CreateQuery(QueryType type, std::unique_ptr<Query>& query) {
    query.reset();
    if (type != kQueryOcclusion) {
        return kNotAvailable;
    }
    GLuint name = 0;
    glCreateQueries(GL_SAMPLES_PASSED, 1, &name);
    if (name == 0) {
        return kNotAvailable;
    }
    query.reset(new Query);
    query->name_ = name;
    return kOk;
}

Query::~Query() {
    if (g_Counting == this) {
        if (name_ != 0) {
            glEndQuery(GL_SAMPLES_PASSED);
        }
        g_Counting = nullptr;
    }
    if (name_ != 0) {
        glDeleteQueries(1, &name_);
    }
}

// Clearing the shared pointer keeps a later begin from ending a count that went away with its
// context.
void Query::Abandon() {
    if (g_Counting == this) {
        g_Counting = nullptr;
    }
    name_ = 0;
}

Result Query::Issue(uint32_t flags) {
    if (name_ == 0) {
        return kInvalidCall;
    }
    // Begin is tested first, so flags of 3 start a count and the end bit is ignored.
    if (flags & kIssueBegin) {
        if (g_Counting) {
            glEndQuery(GL_SAMPLES_PASSED);
            g_Counting->issued_ = true;
        }
        glBeginQuery(GL_SAMPLES_PASSED, name_);
        g_Counting = this;
        return kOk;
    }
    if (flags & kIssueEnd) {
        if (g_Counting == this) {
            glEndQuery(GL_SAMPLES_PASSED);
            g_Counting = nullptr;
            issued_ = true;
        }
        return kOk;
    }
    return kInvalidCall;
}

Result Query::GetData(uint32_t& pixels, uint32_t flags) {
    if (name_ == 0 || g_Counting == this) {
        return name_ == 0 ? kInvalidCall : kNotReady;
    }
    if (!issued_) {
        pixels = 0;
        return kOk;
    }
    // Asking for GL_QUERY_RESULT too early would block until the GPU is done, so availability is
    // checked first.
    GLuint available = 0;
    glGetQueryObjectuiv(name_, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) {
        if (!(flags & kGetDataFlush)) {
            return kNotReady;
        }
        glFlush();
        glGetQueryObjectuiv(name_, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) {
            return kNotReady;
        }
    }
    GLuint count = 0;
    glGetQueryObjectuiv(name_, GL_QUERY_RESULT, &count);
    pixels = count;
    return kOk;
}

}  // namespace qz::platform::d3d
