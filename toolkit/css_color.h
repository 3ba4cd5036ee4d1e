#ifndef HELVIN_TOOLKIT_CSS_COLOR_H
#define HELVIN_TOOLKIT_CSS_COLOR_H

// CSS colour text as the layer-tree markup writes it: "rgb(r, g, b)" with
// numbers (of 255) or percentages, "#rgb", "#rrggbb", and sixteen names.
// Alpha is never read and values are not clamped.

// True and the red, green and blue values when text holds such a colour;
// end (when given) receives the position after it.
bool LVParseCSSColorDescription(double rgb[3], const char *text, const char **end);

#endif
