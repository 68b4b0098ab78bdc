// Which addresses the certificate chain dialog refuses: the origin of the default services
// environment, whatever its path, with default ports counted as given.
#include "admin/certificate_rules.h"

#include "api/session/deployment_configuration.h"

#include <gtest/gtest.h>

namespace certificate_rules_test {

// Installs two environments, of which the first is the default one, so the tests can show that the
// other is not refused. The configuration is shared by the process, so the previous one is put
// back at the end.
class CertificateRulesTest : public ::testing::Test {
protected:
    CertificateRulesTest()
        : m_previous(api::DeploymentConfiguration::current())
    {
        api::DeploymentConfiguration::install(api::DeploymentConfiguration(
            { api::MiravoltServicesEndpointConfiguration("Production", QUrl("https://services.miravolt.test/signin"),
                  QUrl("https://services.miravolt.test/api")),
                api::MiravoltServicesEndpointConfiguration(
                    "Test", QUrl("https://test.miravolt.test"), QUrl("https://test.miravolt.test")) }));
    }
    ~CertificateRulesTest() override { api::DeploymentConfiguration::install(m_previous); }

private:
    api::DeploymentConfiguration m_previous;
};

TEST_F(CertificateRulesTest, TheProductionOriginIsRefusedWhateverItsPathAndOnlyThere)
{
    // Port 443 equals the default of https and is refused, while 8443 or plain http makes another
    // origin. The address in mixed case matches because QUrl lowers the case of scheme and host.
    const std::pair<const char *, bool> cases[] = {
        { "https://services.miravolt.test/api", true },
        { "https://services.miravolt.test/other/path?x=1", true },
        { "https://services.miravolt.test:443/", true },
        { "HTTPS://Services.Miravolt.TEST", true },
        { "https://services.miravolt.test:8443/api", false },
        { "http://services.miravolt.test/api", false },
        { "https://test.miravolt.test", false },
        { "https://127.0.0.1:9443", false },
    };
    for (const auto &[address, refused] : cases)
        EXPECT_EQ(admin::isProductionServicesAddress(QUrl(address)), refused) << address;
}

TEST(SameOriginTest, PortsDefaultByScheme)
{
    EXPECT_TRUE(admin::sameOrigin(QUrl("http://host"), QUrl("http://host:80/x")));
    // Without a port http counts as 80, so 443 does not match it.
    EXPECT_FALSE(admin::sameOrigin(QUrl("http://host"), QUrl("http://host:443")));
    EXPECT_FALSE(admin::sameOrigin(QUrl("https://host"), QUrl("https://other")));
}

TEST(ChainToStoreTest, TheTextAsUtf8AndNothingForAnEmptyText)
{
    EXPECT_EQ(admin::chainToStore(QString()), std::nullopt);
    // The letter Ä becomes the two bytes C3 84 in UTF-8, which a conversion to Latin-1 would not
    // give.
    EXPECT_EQ(admin::chainToStore(QStringLiteral("-----BEGIN CERTIFICATE-----\nÄ")),
        QByteArray("-----BEGIN CERTIFICATE-----\n\xC3\x84"));
    EXPECT_FALSE(admin::holdsCertificate("not a certificate"));
}

} // namespace certificate_rules_test
