// What the online service changes of the career, which lives above the network folder: the
// front end installs the link at start-up.
//
//     class qzFrontendOnlineLink : public qzOnlineCareerLink { ... };   // frontend/
//     SetOnlineCareerLink(&link);
//     SetOnlineCurrentRaceName(u"Invalid");   // no career race is set
//
// Without a link the change is said once on the console and has no effect.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"

class qzOnlineCareerLink {
public:
    virtual ~qzOnlineCareerLink() = default;
    virtual void SetCurrentRaceName(const qzSharedString& name) = 0;
};

// Installs the link (not owned; null removes it).
void SetOnlineCareerLink(qzOnlineCareerLink* link);
// The game session's current race name ("Invalid": none).
void SetOnlineCurrentRaceName(const qzSharedString& name);
