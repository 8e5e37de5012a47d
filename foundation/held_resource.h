// Holders of a single resource or owned object: a member pointer that its owner replaces or
// gives up through these helpers. Resources (video resources and the like) are released
// through their Release operation with argument 1 rather than deleted, since others may still
// use them; owned objects are deleted.
//
//     SetHeldResource(texture_, device->CreateTexture(...));  // releases the old texture
//     ...
//     ReleaseHeldResource(texture_);  // in the owner's destructor
//
// Release and delete leave the holder as it is: they are meant for the end of the holder's
// life; anything that holds on afterwards clears the holder itself.
#pragma once

#include <concepts>

template <typename Resource>
concept qzReleasable = requires(Resource& resource) {
    resource.Release(1);
};

// Holds the new resource in place of the held one, releasing the held one; holding the same
// pointer again changes nothing.
template <qzReleasable Resource>
void SetHeldResource(Resource*& holder, Resource* resource) {
    if (holder == resource) {
        return;
    }
    if (holder) {
        holder->Release(1);
    }
    holder = resource;
}

template <qzReleasable Resource>
void ReleaseHeldResource(Resource* const& holder) {
    if (holder) {
        holder->Release(1);
    }
}

template <typename Object>
void DeleteHeldObject(Object* const& holder) {
    delete holder;
}
