; The edits that GIMP makes in the import's end-to-end test (e2e_import.sh),
; run by Script-Fu in batch mode. Each loads a PNG image as vestrel-export
; wrote it, changes it as a user would, and saves it under another name
; with GIMP's PNG saver: not interlaced, without the optional chunks that
; it offers (background, gamma, offset, resolution, time, comment), but
; with the colour profile and metadata that it always writes.

(define (vestrel-save image layer out)
  (file-png-save2 RUN-NONINTERACTIVE image layer out out 0 9 0 0 0 0 0 0 0)
  (gimp-image-delete image))

; Fills the rectangle (x, y, w, h) with colour, a list (r g b) of one of the
; costume's colours, and saves the image as it stays: indexed. GIMP keeps
; the picture's colours but writes a palette of its own.
(define (vestrel-fill-indexed in out x y w h colour)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE in in)))
         (layer (car (gimp-image-get-active-layer image))))
    (gimp-context-set-foreground colour)
    (gimp-image-select-rectangle image CHANNEL-OP-REPLACE x y w h)
    (gimp-drawable-edit-fill layer FILL-FOREGROUND)
    (gimp-selection-none image)
    (vestrel-save image layer out)))

; Converts the image to RGB, flips it left to right, fills the rectangle
; (x, y, w, h) with colour, and saves it as RGB with alpha.
(define (vestrel-flip-rgb in out x y w h colour)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE in in))))
    (gimp-image-convert-rgb image)
    (gimp-image-flip image ORIENTATION-HORIZONTAL)
    (let ((layer (car (gimp-image-get-active-layer image))))
      (gimp-context-set-foreground colour)
      (gimp-image-select-rectangle image CHANNEL-OP-REPLACE x y w h)
      (gimp-drawable-edit-fill layer FILL-FOREGROUND)
      (gimp-selection-none image)
      (vestrel-save image layer out))))

; Converts the image to RGB, fills the rectangle (x, y, w, h) with colour,
; and saves it as RGB with alpha: a sprite sheet painted in place.
(define (vestrel-fill-rgb in out x y w h colour)
  (let* ((image (car (gimp-file-load RUN-NONINTERACTIVE in in))))
    (gimp-image-convert-rgb image)
    (let ((layer (car (gimp-image-get-active-layer image))))
      (gimp-context-set-foreground colour)
      (gimp-image-select-rectangle image CHANNEL-OP-REPLACE x y w h)
      (gimp-drawable-edit-fill layer FILL-FOREGROUND)
      (gimp-selection-none image)
      (vestrel-save image layer out))))
