// Defaults that several programs share, stated once.
#pragma once

// The colour-map index whose pixels are transparent when the user names no
// other: a costume paints its background with colour-map entry 0, so
// sprites come out without a solid background. The exporter writes that
// index's pixels transparent (the alpha of PNG, GIF and sheets), and the
// importer maps fully transparent pixels back to it. -1 stands for none.
inline constexpr int kDefaultTransparentIndex = 0;
inline constexpr int kNoTransparentIndex = -1;
