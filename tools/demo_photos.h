// The demo's photos: three small PNG pictures in "Photos", as the photo browser lists them
// (a sunset over the sea, a road bending to the horizon, a chequered finish line), painted by
// code.
//
//     std::string failed;
//     WriteDemoPhotos("data/Photos", failed);   // false: `failed` names the file
#pragma once

#include <string>

// The file names written, in the order written.
inline constexpr const char* kDemoPhotoNames[] = {"Sunset.PNG", "Road.PNG", "Finish.PNG"};

bool WriteDemoPhotos(const std::string& folder, std::string& failed);
