#pragma once
// How a user parameter's value is chosen through a dynamic-link program (block DlinkParam).

struct KssMember;

extern "C" {

struct DlinkParam {
    char *DefaultString;
    char *ChooserString;
    char *LinkProgram;
    char *InitProgram;
};

int ea_dlinkparam(DlinkParam **param);
int ef_dlinkparam(DlinkParam *param);
int ef_dlinkparam_contents(DlinkParam *param);
int eg_dlinkparam(DlinkParam **param, const char *path);
int eg_dlinkparam_noalloc(DlinkParam *param, const char *path);
int ep_dlinkparam(DlinkParam *param, const char *path);
int cp_dlinkparam_noalloc(DlinkParam *destination, const DlinkParam *source);

} // extern "C"
