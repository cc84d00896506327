# The text catalogues as resources of a target (the application, or a test
# that compiles the l10n sources itself): zumbel_add_l10n_resources(<target>).
set(ZUMBEL_L10N_DIR ${CMAKE_CURRENT_LIST_DIR})
function(zumbel_add_l10n_resources target)
  qt_add_resources(${target} ${target}_l10n PREFIX /zumbel/l10n BASE ${ZUMBEL_L10N_DIR}
    FILES ${ZUMBEL_L10N_DIR}/app_en.json ${ZUMBEL_L10N_DIR}/app_af.json)
endfunction()
