# What the tests of the Linux program's windows are pinned to, whatever
# desktop session they run in: the offscreen platform, the C locale, no
# session bus, and none of the variables a desktop sets to choose Qt's
# platform theme, style, scaling or input method. Each test's
# ENVIRONMENT_MODIFICATION.
set(MARLUNE_QT_TEST_ENVIRONMENT
  QT_QPA_PLATFORM=set:offscreen
  LC_ALL=set:C
  LANGUAGE=unset:
  DBUS_SESSION_BUS_ADDRESS=set:disabled:
  QT_QPA_PLATFORMTHEME=unset:
  QT_STYLE_OVERRIDE=unset:
  QT_SCALE_FACTOR=unset:
  QT_SCREEN_SCALE_FACTORS=unset:
  QT_AUTO_SCREEN_SCALE_FACTOR=unset:
  QT_ENABLE_HIGHDPI_SCALING=unset:
  QT_SCALE_FACTOR_ROUNDING_POLICY=unset:
  QT_FONT_DPI=unset:
  QT_IM_MODULE=unset:
  QT_ACCESSIBILITY=unset:
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=unset:
  XMODIFIERS=unset:
  XDG_CURRENT_DESKTOP=unset:
  XDG_SESSION_DESKTOP=unset:
  XDG_SESSION_TYPE=unset:
  DESKTOP_SESSION=unset:
  KDE_FULL_SESSION=unset:
  KDE_SESSION_VERSION=unset:
  GNOME_DESKTOP_SESSION_ID=unset:
  WAYLAND_DISPLAY=unset:
)
