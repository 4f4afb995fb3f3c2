.pragma library

// The Nearby section's free functions that open pages.

// Opens the camera as a full page over the main screen that holds `context`
// and waits for it; a photo it closes with is attached to the send selection.
function capturePhoto(context, controller) {
    let screen = context
    while (screen && typeof screen.openCamera !== "function") screen = screen.parent
    if (!screen) return
    screen.openCamera(function (photo) {
        if (photo && photo.path) controller.attachCapturedPhotoAsync(photo.path)
    })
}
