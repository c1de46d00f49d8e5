#pragma once
// Where the program proposes the names of files it is to write: a folder of the person's, never
// one of the installation, whose files one Return would otherwise replace.
#include <string>
#include <vector>

// Whether the path is the installation's folder or lies in it.
bool path_in_installation(const std::string &path);
// The first of the folders given that exists and lies outside the installation, else the
// working folder, else the home folder, when they do; empty when none will do.
std::string proposal_folder_of(const std::vector<std::string> &preferred);
