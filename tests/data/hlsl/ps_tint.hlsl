sampler2D Tex0 : register(s0);
float4 Tint : register(c2);
float Fade < string UIName = "Fade"; float UIMin = 0; > = 1.0;
float4 main(float2 uv : TEXCOORD0) : COLOR {
    return lerp(tex2D(Tex0, uv), Tint, Fade);
}
