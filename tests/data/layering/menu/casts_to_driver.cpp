// A file of the layering check's failing tree: a subsystem that reaches the video device by
// casting it to the driver instead of through its interface.
#include "video/video.h"

qzD3D9Video* Driver(qzVideo* video) {
    return dynamic_cast<qzD3D9Video*>(video);
}
