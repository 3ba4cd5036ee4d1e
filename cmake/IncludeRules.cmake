# The include direction: for every top-level source folder, the folders its
# files may include besides itself and the public headers (include/). The
# library targets build their include roots from this table and the
# include-direction check reads it, so a folder added here is enforced in
# both places. Subfolders belong to their top-level folder (render/objects/
# is render, platform/mach/ is platform).
set(HELVIN_SOURCE_FOLDERS platform toolkit render image filters server compositor layer markup uibundle)

set(HELVIN_MAY_INCLUDE_platform)
set(HELVIN_MAY_INCLUDE_toolkit    platform)
set(HELVIN_MAY_INCLUDE_render     platform toolkit)
set(HELVIN_MAY_INCLUDE_image      platform toolkit)
# The image side (image/, filters/, uibundle/) never reaches the layer side.
set(HELVIN_MAY_INCLUDE_filters    platform toolkit image)
set(HELVIN_MAY_INCLUDE_server     platform toolkit render image)
set(HELVIN_MAY_INCLUDE_compositor platform toolkit render image server)
set(HELVIN_MAY_INCLUDE_layer      platform toolkit render image server compositor)
set(HELVIN_MAY_INCLUDE_markup     platform toolkit render image server compositor layer)
set(HELVIN_MAY_INCLUDE_uibundle   platform toolkit image filters)
