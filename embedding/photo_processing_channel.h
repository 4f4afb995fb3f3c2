// The channel on which the camera page asks the host to rewrite a captured
// photo in a photo mode ("applyPhotoMode" with the photo's "path" and the
// "mode"). This edition's host serves no such channel.
#pragma once

namespace photo_processing_channel {

inline constexpr char kName[] = "kestrovane/photo-processing";
inline constexpr char kApplyPhotoMode[] = "applyPhotoMode";

}  // namespace photo_processing_channel
