#include "app/renfile.h"

// The name rules and the rename run.

void TSekvaname::goren1Click() { }

void TSekvaname::goren2Click() { }

void TSekvaname::Button2Click() { }

void TSekvaname::exsel1Click() { }

void TSekvaname::exchk1Click() { }

void TSekvaname::nochkClick() { }

std::string TSekvaname::NumberText(int number, int digits)
{
    static_cast<void>(number);
    static_cast<void>(digits);
    return {};
}

std::string TSekvaname::MakeExtension(int digits, int number)
{
    static_cast<void>(digits);
    static_cast<void>(number);
    return {};
}

std::string TSekvaname::KeepPartName(const std::string& name)
{
    return name;
}

std::string TSekvaname::SerialName(const std::string& name)
{
    return name;
}

std::string TSekvaname::CaseName(const std::string& name)
{
    return name;
}

int TSekvaname::RenameOne(const std::string& oldName, const std::string& newName)
{
    static_cast<void>(oldName);
    static_cast<void>(newName);
    return 1;
}
