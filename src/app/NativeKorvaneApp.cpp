#include "app/NativeKorvaneApp.h"

#include "app/ContentView.h"

NativeKorvaneApp::NativeKorvaneApp()
    : m_contentView(std::make_unique<ContentView>())
{
    m_contentView->setWindowTitle(QStringLiteral("Velm"));
    m_contentView->resize(1280, 820);
}

NativeKorvaneApp::~NativeKorvaneApp() = default;

void NativeKorvaneApp::show()
{
    m_contentView->show();
}
